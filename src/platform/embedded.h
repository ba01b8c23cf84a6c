#pragma once
// Text assets compiled into the binary at build time (tables, scene files,
// default settings), addressed by their path under assets/.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orb::assets {
std::optional<std::string_view> Find(std::string_view path);
std::vector<std::string_view> List();
}  // namespace orb::assets
