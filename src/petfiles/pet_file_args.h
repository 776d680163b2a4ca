// Which command-line arguments name pet files: a regular file whose extension is the pet
// file's, in any letter case.
#pragma once

#include <string>
#include <vector>

namespace petfiles {

bool is_pet_file_arg(const std::string& argument);
// The pet files among the arguments after the program's own name, in order.
std::vector<std::string> collect_pet_file_args(const std::vector<std::string>& arguments);

}  // namespace petfiles
