// A file of the source-list check's small tree.
