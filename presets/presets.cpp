// Preset storage.
