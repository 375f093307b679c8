// A run of a search.
