// Artwork.
