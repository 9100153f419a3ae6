namespace { [[maybe_unused]] int shellPlaceholder; }
