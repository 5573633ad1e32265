// The product's code, named by a platform target in the fixture's source case.
