// The zip library is opened at the first archive, not when the program starts
// (ziplibrary.cpp).
#pragma once

// Opens the library if that has not been done yet; true when it answers. The
// first failure is reported once on the program's diagnostics.
bool ZipLibraryLoaded();
