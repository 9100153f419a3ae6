# kwgen_ui_test(name sources...) calls for the grids.
kwgen_ui_test(grid_tests GridTest.cpp)
kwgen_ui_test(cp1252_codec_tests Cp1252CodecTest.cpp)
