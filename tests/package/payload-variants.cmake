# Setups around broken and foreign payloads, wrapped as a release engineer
# would, for the tests of setup's payload checks and its error report.
# Included by tests/CMakeLists.txt once the test stream (test_stream) and
# the block streams are declared; the payloads lie in payload-variants/ of
# the tests' build directory.
set(variants ${CMAKE_CURRENT_BINARY_DIR}/payload-variants)
file(MAKE_DIRECTORY ${variants})
file(WRITE ${variants}/empty.bin "")
brackmoor_setup_package(setup_empty_payload PAYLOAD ${variants}/empty.bin OUTPUT_NAME setup-empty-payload)
brackmoor_setup_package(setup_not_xz PAYLOAD ${CMAKE_CURRENT_SOURCE_DIR}/package/test-package.wxs
                        OUTPUT_NAME setup-not-xz)
brackmoor_setup_package(setup_bspatch MSI ${BRACKMOOR_TEST_PACKAGE} KIND bspatch OUTPUT_NAME setup-bspatch)
add_dependencies(setup_bspatch test_package)
add_custom_command(OUTPUT ${variants}/trailing.xz
  COMMAND sh -c "cat \"$0\" && printf 'bytes after the end of the stream'" ${test_stream} > ${variants}/trailing.xz
  DEPENDS ${test_stream} VERBATIM)
brackmoor_setup_package(setup_trailing PAYLOAD ${variants}/trailing.xz OUTPUT_NAME setup-trailing)
# A payload that takes some seconds to decode, long enough for the
# unpacking window: one block (decoded on one thread) of 64 MiB of base64
# text of random bytes, nearly all literals. Its kind is refused after
# decoding, so a run ends with the error report.
add_custom_command(OUTPUT ${variants}/slow.xz
  COMMAND sh -c ". \"$0\" && random_bytes 50331648 | base64 -w 76 | \"$1\" --format=xz --check=crc64 --lzma2=preset=0 --threads=1 -c > \"$2\""
          ${PROJECT_SOURCE_DIR}/scripts/lib/random-bytes.sh ${BRACKMOOR_XZ} ${variants}/slow.xz
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/lib/random-bytes.sh
  VERBATIM)
brackmoor_setup_package(setup_slow PAYLOAD ${variants}/slow.xz KIND zip OUTPUT_NAME setup-slow)
# The test package of a kind setup does not install; its stream in blocks
# with one bit flipped inside a later block; its stream cut in half.
brackmoor_setup_package(setup_zip MSI ${BRACKMOOR_TEST_PACKAGE} KIND zip OUTPUT_NAME setup-zip)
add_dependencies(setup_zip test_package)
add_custom_command(OUTPUT ${variants}/damaged-block.xz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/test-package.blocks.xz ${variants}/damaged-block.xz
  COMMAND perl -e "open(F, '+<', $ARGV[0]) or die; binmode F; seek F, 30000, 0; read F, $b, 1; seek F, 30000, 0; print F chr(ord($b) ^ 0x10); close F or die"
          ${variants}/damaged-block.xz
  DEPENDS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/test-package.blocks.xz VERBATIM)
brackmoor_setup_package(setup_damaged_block PAYLOAD ${variants}/damaged-block.xz OUTPUT_NAME setup-damaged-block)
add_custom_command(OUTPUT ${variants}/cut-stream.xz
  COMMAND sh -c "head -c $(( $(stat -c %s \"$0\") / 2 )) \"$0\" > \"$1\"" ${test_stream} ${variants}/cut-stream.xz
  DEPENDS ${test_stream} VERBATIM)
brackmoor_setup_package(setup_cut_stream PAYLOAD ${variants}/cut-stream.xz OUTPUT_NAME setup-cut-stream)
# The test stream with an index that claims a petabyte for its block,
# which the block's header contradicts.
add_custom_command(OUTPUT ${variants}/index-claims-more.xz
  COMMAND perl ${CMAKE_CURRENT_SOURCE_DIR}/tools/claim-larger-size.pl ${test_stream} ${variants}/index-claims-more.xz
          1125899906842624
  DEPENDS ${test_stream} ${CMAKE_CURRENT_SOURCE_DIR}/tools/claim-larger-size.pl VERBATIM)
brackmoor_setup_package(setup_index_claims_more PAYLOAD ${variants}/index-claims-more.xz
                        OUTPUT_NAME setup-index-claims-more)
