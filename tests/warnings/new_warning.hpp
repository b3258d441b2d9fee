// Included into every source by the warnings tests: one warning, as a newer compiler's.
#warning "a warning these sources do not have"
