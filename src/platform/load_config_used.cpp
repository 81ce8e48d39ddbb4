// The load configuration of every executable and DLL of the mingw-w64 build.
//
// Why it is here: Control Flow Guard (clang's -mguard=cf) only works when the
// image has a load configuration directory, the structure the Windows loader
// finds through the symbol `_load_config_used`. Microsoft's C runtime defines
// it; Debian's mingw-w64 10 runtime does not, and without it lld warns and the
// image carries the CFG flag with nothing behind it: the loader never learns
// where the guard function table or the check routine are, so no indirect call
// is checked. The compiler's guarded calls go through two function pointers,
// `__guard_check_icall_fptr` and `__guard_dispatch_icall_fptr`, which the
// runtime would define too. Where the system enforces CFG, the loader writes
// its check routine into them (the load configuration names where they are);
// elsewhere (Windows before 8.1, Wine) they keep the defaults here: a check
// that accepts everything and a dispatch that jumps to the target in rax.
//
// The guard tables themselves (__guard_fids_table, __guard_flags, ...) are
// symbols lld defines at link time; the structure refers to them so that the
// linker's tables are what the loader reads. The layout is
// IMAGE_LOAD_CONFIG_DIRECTORY64 up to GuardEHContinuationCount (280 bytes),
// written out field by field because mingw-w64 10's <winnt.h> predates some
// of its fields. Pointer fields are 8 bytes, counts of tables too.
//
// DependentLoadFlags restricts where the loader looks for the DLLs the image
// imports to the system folder (Windows 10 1607 and later; earlier systems and
// Wine ignore it): a user32.dll or advapi32.dll planted beside the program is
// never taken for the real one, even before the program's first instruction.
// SecurityCookie names the stack protector's guard (stack_guard.cpp), which
// the loader seeds.
//
// The pointers live in section .00cfg, which lld merges into the read-only
// data (.rdata) as link.exe does: after the loader has written them they
// cannot be changed by the program.

// A file of one top-level asm block: it holds no C++ code, only the data and
// the two default routines, whose exact instructions matter.
asm(R"(
    .text
    .p2align 4
    # Global only so that the PDB names them: the mitigation test finds the
    # routines the two pointers must name by these names.
    .globl hookhelper_guard_check_icall_nop
    .globl hookhelper_guard_dispatch_icall_nop
hookhelper_guard_check_icall_nop:
    ret
    .p2align 4
hookhelper_guard_dispatch_icall_nop:
    jmp *%rax

    .section .00cfg,"dr"
    .p2align 3
    .globl __guard_check_icall_fptr
__guard_check_icall_fptr:
    .quad hookhelper_guard_check_icall_nop
    .globl __guard_dispatch_icall_fptr
__guard_dispatch_icall_fptr:
    .quad hookhelper_guard_dispatch_icall_nop

    .section .rdata,"dr"
    .p2align 3
    .globl _load_config_used
_load_config_used:
    .long 280                           # Size
    .long 0                             # TimeDateStamp
    .short 0, 0                         # MajorVersion, MinorVersion
    .long 0, 0, 0                       # GlobalFlagsClear, GlobalFlagsSet, CriticalSectionDefaultTimeout
    .quad 0, 0, 0, 0, 0, 0              # DeCommitFreeBlockThreshold .. ProcessAffinityMask
    .long 0                             # ProcessHeapFlags
    .short 0                            # CSDVersion
    .short 0x800                        # DependentLoadFlags: LOAD_LIBRARY_SEARCH_SYSTEM32
    .quad 0                             # EditList
    .quad __stack_chk_guard             # SecurityCookie: seeded by the loader (stack_guard.cpp)
    .quad 0, 0                          # SEHandlerTable, SEHandlerCount: x86 only
    .quad __guard_check_icall_fptr      # GuardCFCheckFunctionPointer
    .quad __guard_dispatch_icall_fptr   # GuardCFDispatchFunctionPointer
    .quad __guard_fids_table            # GuardCFFunctionTable
    .quad __guard_fids_count            # GuardCFFunctionCount
    .long __guard_flags                 # GuardFlags
    .short 0, 0                         # CodeIntegrity: Flags, Catalog
    .long 0, 0                          # CodeIntegrity: CatalogOffset, Reserved
    .quad __guard_iat_table             # GuardAddressTakenIatEntryTable
    .quad __guard_iat_count             # GuardAddressTakenIatEntryCount
    .quad __guard_longjmp_table         # GuardLongJumpTargetTable
    .quad __guard_longjmp_count         # GuardLongJumpTargetCount
    .quad 0, 0                          # DynamicValueRelocTable, CHPEMetadataPointer
    .quad 0, 0                          # GuardRFFailureRoutine, GuardRFFailureRoutineFunctionPointer
    .long 0                             # DynamicValueRelocTableOffset
    .short 0, 0                         # DynamicValueRelocTableSection, Reserved2
    .quad 0                             # GuardRFVerifyStackPointerFunctionPointer
    .long 0, 0                          # HotPatchTableOffset, Reserved3
    .quad 0, 0                          # EnclaveConfigurationPointer, VolatileMetadataPointer
    .quad __guard_eh_cont_table         # GuardEHContinuationTable
    .quad __guard_eh_cont_count         # GuardEHContinuationCount
    .text
)");
