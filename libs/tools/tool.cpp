#include "tools/tool.hpp"

namespace qv::tools {

std::unique_ptr<Tool> create(std::string_view id) { return std::make_unique<NoopTool>(std::string(id)); }

}  // namespace qv::tools
