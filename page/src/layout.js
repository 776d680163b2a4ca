// The stage and the pet square, in page pixels; the window's inner size equals the stage. The
// host sizes the windows and finds the pet square by the same numbers (src/context/product.h,
// src/core/screen_places.h); a unit test of the host ties them to these.
export const STAGE_WIDTH = 320;
export const STAGE_HEIGHT = 360;
export const PET_SIZE = 260;
export const PET_LEFT = 30;
export const PET_TOP = 100;
export const HIT_CELL = 4;
// A pixel belongs to a picture's figure when its alpha (0 to 255) is above this.
export const ALPHA_THRESHOLD = 40;
