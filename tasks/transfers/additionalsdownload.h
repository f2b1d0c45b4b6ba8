#pragma once

// Gives every additional download of the catalogue its file download task (the catalogue
// cannot make tasks itself: they live above it).
void registerAdditionalsDownloads();
