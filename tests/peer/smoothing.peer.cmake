# Smoothing of a 201-point trace whose zero points (Data - Mem, an aborted pass) stay out of the
# window, against numpy: the script recomputes the committed golden file and compares; the C++
# side reads the same file (traces_tests, TraceSmoothingPeerTest.cpp).
add_test(NAME peer_smoothing
  COMMAND ${TERVAN_PEER_PYTHON} ${CMAKE_SOURCE_DIR}/tests/peer/smoothing.py --check)
set_tests_properties(peer_smoothing PROPERTIES LABELS "peer" SKIP_RETURN_CODE 77)
