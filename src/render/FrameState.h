#pragma once
// What one frame is drawn for, as against what it shows (the Scene): the
// size of the whole picture, whether it is the final render, the tile being
// drawn, and what the camera set-up derives from them. The live view keeps
// one in its Renderer; the final render makes its own, so rendering never
// writes into the document.

namespace render {

// The state of the tiled final render. currentTile is -1 whenever no tile
// is drawn; the camera, the background and the shadow narrow their
// projections to the current tile only while it is not.
struct TileState {
    int imageWidth = 0;    // supersampled image: 8 x the output
    int imageHeight = 0;
    int tileWidth = 0;     // nominal tile size
    int tileHeight = 0;
    int tileRows = 0;
    int tileColumns = 0;
    int currentTile = -1;  // row-major index
    int currentTileWidth = 0;
    int currentTileHeight = 0;
    int currentRow = 0;
    int currentColumn = 0;
};

struct FrameState {
    // The whole picture in pixels: the view, or the final render's
    // supersampled image, of which a tile is a part.
    int width = 0;
    int height = 0;
    // The final render: no editing aids, and a transparent background stays
    // transparent instead of showing the checkerboard.
    bool offscreen = false;
    TileState tile;

    // Derived while the frame is drawn: the camera's view matrix, the world
    // size of one pixel at the depth of the scene centre (panning moves the
    // camera by it), and the eye vector mirrored in the floor.
    float viewMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float unitsPerPixelX = 0;
    float unitsPerPixelY = 0;
    float reflectedEyeVector[3] = {0, 0, 0};

    bool tiled() const { return tile.currentTile != -1; }
};

}  // namespace render
