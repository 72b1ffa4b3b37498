#pragma once

namespace quorvel::config {

// Shows the plug-in's dialog templates and carries out the plug-in's
// requests, read from `requests`, answering on `answers`, until the plug-in
// closes its end (docs/dialog-protocol.md). Knows the templates, never the
// settings behind them. The exit status.
int serveWindows(int& argc, char**& argv, int requests, int answers);

} // namespace quorvel::config
