velk -d --apply-replaygain-which-is-not-lossless=3x a.velk
