#pragma once
// A check of a zip archive's layout that the zip library does not make:
// whether two entries claim the same bytes of the file. An archive built so
// (many directory records pointing at one large entry) multiplies the work
// and the disk space of whoever unpacks it.
#include "platform/program_end.h"

namespace quarrow {

// True when the data ranges (local header, name, extra field and compressed
// data) of two entries of the archive open at `fd` overlap. An archive whose
// directory cannot be read here is left to the zip library to judge (false).
// Stops early, answering false, once the program ends or `stop` says so.
bool zip_entries_overlap(int fd, const StopCheck& stop = {});

// True when the file open at `fd` begins with a zip entry's local header, as
// every archive this program writes does: one the zip library cannot open
// then is a damaged archive, not another kind of file.
bool starts_like_a_zip(int fd);

}  // namespace quarrow
