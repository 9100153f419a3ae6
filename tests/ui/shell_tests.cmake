# kwgen_ui_test(name sources...) calls for the wizard shell.
