// Gives the precompiled-header targets a translation unit to compile.
