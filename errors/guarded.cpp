/*
 * Keeps one reporter for the whole process and routes errors to it; the exchange hands back the
 * old one, so a caller can reinstall it later.
 */
#include "guarded.h"

#include <cstdio>

namespace furnelle {

namespace {

ErrorReporter installed_reporter = nullptr;

} // namespace

ErrorReporter InstallErrorReporter(ErrorReporter reporter)
{
    return std::exchange(installed_reporter, reporter);
}

void ReportError(const std::exception &error)
{
    if (installed_reporter != nullptr)
        installed_reporter(error);
    else
        std::fprintf(stderr, "%s\n", error.what());
}

} // namespace furnelle
