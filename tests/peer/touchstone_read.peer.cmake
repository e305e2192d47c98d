# The program's Touchstone reader against scikit-rf and numpy: every one- and two-port file in
# scikit-rf's own data folder read by both (TouchstonePeerFiles), and files referenced to other
# impedances than 50 ohm against the S to Z to S renormalisation in numpy (TouchstoneReference),
# and scikit-rf's files with points swapped or repeated (TouchstoneFalling).
if(EXISTS /usr/bin/python3)
  add_executable(touchstone_read_dump ${CMAKE_SOURCE_DIR}/tests/peer/touchstone_read_dump.cpp)
  target_link_libraries(touchstone_read_dump PRIVATE tervan_model)
  add_test(NAME peer_TouchstonePeerFiles
    COMMAND ${TERVAN_PEER_PYTHON} ${CMAKE_SOURCE_DIR}/tests/peer/touchstone_read.py --skrf-data
            $<TARGET_FILE:touchstone_read_dump>)
  add_test(NAME peer_TouchstoneReference
    COMMAND ${TERVAN_PEER_PYTHON} ${CMAKE_SOURCE_DIR}/tests/peer/touchstone_read.py --reference
            $<TARGET_FILE:touchstone_read_dump>)
  add_test(NAME peer_TouchstoneFalling
    COMMAND ${TERVAN_PEER_PYTHON} ${CMAKE_SOURCE_DIR}/tests/peer/touchstone_read.py --falling
            $<TARGET_FILE:touchstone_read_dump>)
  set_tests_properties(peer_TouchstonePeerFiles peer_TouchstoneReference peer_TouchstoneFalling PROPERTIES LABELS "peer"
                       SKIP_RETURN_CODE 77)
endif()
