/* The import slots of a module's image, found, written and checked. */
#include "escape_responder/import_slots.h"

#include <string.h>

DWORD *zelResponderImportSlot(HMODULE module, const char *dll, const char *function, int32_t *why) {
    *why = RESPONDER_BAD_MODULE;
    if (module == NULL) {
        return NULL;
    }
    BYTE *base = (BYTE *)module;
    const IMAGE_DOS_HEADER *dos = (const IMAGE_DOS_HEADER *)base;
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
        return NULL;
    }
    const IMAGE_NT_HEADERS *nt = (const IMAGE_NT_HEADERS *)(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) {
        return NULL;
    }
    *why = RESPONDER_NO_IMPORT;
    const IMAGE_DATA_DIRECTORY *imports = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports->VirtualAddress == 0) {
        return NULL;
    }
    for (const IMAGE_IMPORT_DESCRIPTOR *d = (const IMAGE_IMPORT_DESCRIPTOR *)(base + imports->VirtualAddress);
         d->Name != 0; ++d) {
        /* The names are in the lookup table; the address table is already bound. */
        if (lstrcmpiA((const char *)(base + d->Name), dll) != 0 || d->OriginalFirstThunk == 0) {
            continue;
        }
        const IMAGE_THUNK_DATA *names = (const IMAGE_THUNK_DATA *)(base + d->OriginalFirstThunk);
        IMAGE_THUNK_DATA *slots = (IMAGE_THUNK_DATA *)(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const IMAGE_IMPORT_BY_NAME *byName = (const IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData);
            if (strcmp((const char *)byName->Name, function) == 0) {
                return &slots->u1.Function;
            }
        }
    }
    return NULL;
}

int zelResponderWriteSlot(DWORD *slot, DWORD value) {
    DWORD protection;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) {
        return 0;
    }
    *slot = value;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
    return 1;
}

void *zelResponderImageOf(const void *slot) {
    MEMORY_BASIC_INFORMATION memory;
    return VirtualQuery(slot, &memory, sizeof memory) == sizeof memory && memory.State == MEM_COMMIT &&
                   memory.Type == MEM_IMAGE
               ? memory.AllocationBase
               : NULL;
}

int zelResponderSlotHolds(const DWORD *slot, const void *base, DWORD value) {
    return slot != NULL && base != NULL && zelResponderImageOf(slot) == base && *slot == value;
}
