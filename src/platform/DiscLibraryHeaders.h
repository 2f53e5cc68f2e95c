#pragma once
// For the platform's disc files only: the three library headers in the one
// order that compiles as C++. libburn declares its types inside namespace
// burn; libisofs and libisoburn name them at global scope. libisofs comes
// first (its forward "struct burn_source" becomes a global type), then
// libburn, then libisoburn with libburn's drive types made visible, so that
// its "struct burn_drive" means libburn's. libisofs' burn_source and
// libburn's are the same C structure under two C++ names: LibburnSource
// converts between them.

#include <cstdint>

#include <libisofs/libisofs.h>
#include <libburn/libburn.h>

using burn::burn_disc;
using burn::burn_drive;
using burn::burn_drive_info;
using burn::burn_multi_caps;
using burn::burn_toc_entry;
using burn::burn_write_opts;

#include <libisoburn/libisoburn.h>

inline burn::burn_source* LibburnSource(::burn_source* source)
{
    return reinterpret_cast<burn::burn_source*>(source);
}
