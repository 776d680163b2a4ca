// The reference pet page: the same element tree, stylesheet and frame loop as the pet page,
// written the plain way, without React.
#pragma once

#include <string_view>

namespace reference {

// The page document; it loads /page.css, /page.js and the pictures below from the same origin.
extern const std::string_view PAGE_HTML;
extern const std::string_view PAGE_CSS;
extern const std::string_view PAGE_JS;

}  // namespace reference
