// The assessment core is filled in module by module.
