# SPDX-License-Identifier: MIT
# The unit tests of the portable code, one list for every build that runs
# them (native and Windows); each adds its platform's own.
set(SAYTALLY_UNIT_TESTS
  ${PROJECT_SOURCE_DIR}/src/messages_test.cc
  ${PROJECT_SOURCE_DIR}/src/open_text_test.cc
  ${PROJECT_SOURCE_DIR}/src/output_test.cc
  ${PROJECT_SOURCE_DIR}/src/quote_count_test.cc
  ${PROJECT_SOURCE_DIR}/src/text_reader_exhaustive_test.cc
  ${PROJECT_SOURCE_DIR}/src/text_reader_test.cc
  # The model of the text rules that the exhaustive test checks the reader against.
  ${PROJECT_SOURCE_DIR}/tests/fuzz/text_model.cc)
