# File-system facilities below the profile store that Qt does not offer: flushing a folder's
# entries after files were moved in it. POSIX backend.
velmora_library(platformfiles
    SOURCES
        src/platform/folder_sync.h
        src/platform/posix/posix_folder_sync.cpp
    PUBLIC Qt6::Core)
