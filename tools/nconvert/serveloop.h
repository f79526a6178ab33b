#pragma once

#include "pagetextreader.h"

#include <cstdio>
#include <istream>

namespace kestrune::nconvert {

// Converts page after page for a program that keeps this process for a whole run, so that a page
// costs no process start. Says "ready" once, then reads requests from `in` until it ends. A
// request is seven fields, each ended by a NUL byte: the TIFF file, the output path without its
// extension, the 1-based page, a 1-based page whose directory offset is known (0 for none), that
// offset, "jpeg" or "png" for one-bit pages, and the language of the page's text (Tesseract's
// "eng", "deu+eng"; empty for none). Each request gets one line on `out`:
//   ok jpg|png OFFSET   the picture was written; OFFSET is the page's directory, a later hint
//   ... text            with a language: its paragraphs, one a line, are in the output path + ".txt"
//   ... notext REASON   with a language: the picture was written, its text could not be recognised
//   error REASON        nothing was written
// After running out of memory the process answers and ends, so its owner starts a fresh one.
// textReaders makes the reader for a request's language; without it a request that asks for text
// gets its picture and "notext" with the reason. Returns the exit code.
int serveRequests(std::istream &in, std::FILE *out, const PageTextReaders &textReaders);

} // namespace kestrune::nconvert
