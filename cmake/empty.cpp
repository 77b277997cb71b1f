// Keeps a library that has only headers a valid archive.
