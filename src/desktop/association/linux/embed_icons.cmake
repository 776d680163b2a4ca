# Writes a C++ source holding the PNG files given in PNGS ("|"-separated) as byte arrays.
string(REPLACE "|" ";" png_list "${PNGS}")
set(arrays "")
set(views "")
set(index 0)
foreach(png ${png_list})
  file(READ "${png}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "alignas(8) const unsigned char icon_${index}[] = {${bytes}};\n")
  string(APPEND views "        {reinterpret_cast<const char*>(icon_${index}), ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUT}.tmp" "// Generated from icons/*.png; do not edit.
#include \"desktop/association/linux/app_icons.h\"

namespace desktop {
namespace {
${arrays}}  // namespace

std::vector<std::string_view> embedded_app_icon_pngs() {
    return {
${views}    };
}

}  // namespace desktop
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
