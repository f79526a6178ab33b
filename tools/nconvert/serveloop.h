#pragma once

#include "pagetextreader.h"

#include <cstdio>
#include <istream>

namespace kestrune::nconvert {

// Converts page after page for a program that keeps this process for a whole run, so that a page
// costs no process start. Says "ready" once, then reads requests from `in` until it ends and
// answers each on `out`, as protocol.h describes. After running out of memory the process answers
// and ends, so its owner starts a fresh one. textReaders makes the reader for a request's language;
// without it a request that asks for text gets its picture and "notext" with the reason. Returns
// the exit code.
int serveRequests(std::istream &in, std::FILE *out, const PageTextReaders &textReaders);

} // namespace kestrune::nconvert
