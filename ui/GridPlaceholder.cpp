namespace { [[maybe_unused]] int gridPlaceholder; }
