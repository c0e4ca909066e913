// Checkpoints of a search: everything a later run needs to continue it so
// that it ends exactly as the uninterrupted run would have, in a small binary
// file that is replaced atomically.
//
// What is kept, and why nothing else is needed: the random state, the stamp of
// the latest seeding, the step number and the seeding mode; slots 0 to 8 of
// the best table with instructions 1 to count; the working organism's count
// and instructions 1 to count with their executed flags. Instructions above
// the count, the generator's buffer and the compiled expressions are always
// rewritten before they are read (every derivation either keeps 1 to count,
// regenerates 1 to n, or copies 1 to c from a slot; generating or mutating
// writes the buffer's text up to its terminator before it is copied, and
// nothing reads past a terminator; compile all runs before scoring). What
// the configuration determines is rebuilt by prepare_search. Slots 9 to 29
// never fill. The bytes of an expression field after its terminator are
// never read and are written as zeros, so equal states give equal files.
//
// The parts, one file each: the decoded image and its capture and return
// (checkpoint_image), the file format (checkpoint_format) with its byte
// codec (byte_codec) and validation (checkpoint_validation), the
// configuration fingerprint, the FNV-1a hash, reading the file
// (checkpoint_file) and replacing it atomically (atomic_file).
#pragma once

#include "checkpoint/checkpoint_file.h"
#include "checkpoint/checkpoint_format.h"
#include "checkpoint/checkpoint_image.h"
#include "config/configuration_fingerprint.h"
#include "config/fnv1a64.h"
#include "files/atomic_file.h"
#include "files/file_lock.h"
