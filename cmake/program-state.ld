/*
 * Host link: the program's module state in one block.
 *
 * DOS loads the program afresh for every run, with its data as the file
 * holds it and its zeroed data cleared. The host front end, the tests and
 * the benchmark run the program many times in one process, so the
 * simulator backend puts this block back as it was at load time before each
 * run (simhost::start_program). Every writable section of the program's
 * modules is gathered here, between the two symbols, whatever the compiler
 * names it: initialised data (.data, and .data.NAME for each variable when
 * compiled with -fdata-sections or for an inline variable, .data.rel* for
 * data holding addresses), zeroed data (.bss, .bss.NAME, COMMON). The
 * program's objects are those of its two object libraries, named by their
 * build directories; the backend's own objects are in another library and
 * stay out, and it checks at start-up that a variable of each kind of data
 * was gathered. The block goes before the default .data statement, so its
 * patterns take these sections first.
 */
SECTIONS
{
  .vantorel.state :
  {
    __vantorel_state_start = .;
    *vantorel_program.dir/*(.data .data.* .bss .bss.* COMMON)
    *vantorel_runtime_portable.dir/*(.data .data.* .bss .bss.* COMMON)
    __vantorel_state_end = .;
  }
}
INSERT BEFORE .data;
