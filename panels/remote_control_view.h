// The Output panel's "Remote control" section.
#pragma once

namespace vdt {

struct OperatorView;

void drawRemoteSection(OperatorView& ui);

} // namespace vdt
