#pragma once

class QCommandLineParser;

namespace platform {

// Adds the command-line options that Deployment::fromArguments reads, with their descriptions,
// to a parser: the program's --help lists them.
void addDeploymentOptions(QCommandLineParser& parser);

}  // namespace platform
