// Lasting allocations that are not the program's, for every test program and
// benchmark that links the sound test harness.
extern "C" const char* __lsan_default_suppressions()
{
    return
        // Debian's libvorbisenc loses one setup record whenever it encodes six
        // channels (the playback tests' fixture encoder).
        "leak:vorbis_encode_setup_init\n"
        // The dynamic linker's own, from libraries loaded before the
        // allocation counter can leave them out itself.
        "leak:_dl_map_object_deps\n"
        "leak:_dl_new_object\n"
        "leak:_dl_check_map_versions\n";
}
