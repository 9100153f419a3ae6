# kwgen_ui_test(name sources...) calls for the wizard shell.
kwgen_ui_test(wizard_tests WizardTest.cpp ShellTestSupport.h
    ${PROJECT_SOURCE_DIR}/app/ApplicationTitle.cpp)
kwgen_ui_test(file_chooser_tests FileChooserTest.cpp ShellTestSupport.h)
kwgen_ui_test(end_to_end_ui_tests EndToEndUiTest.cpp ShellTestSupport.h)
