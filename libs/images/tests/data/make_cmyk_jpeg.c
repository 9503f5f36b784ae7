/* Writes a CMYK JPEG the way Adobe applications do, which neither convert nor cjpeg can: used by
 * make_corpus.sh for the YCCK sample and the sample without an Adobe marker.
 *   make_cmyk_jpeg WIDTH HEIGHT ycck|adobe|plain < inks.cmyk > out.jpg
 * Input: raw C, M, Y, K bytes (255 = full ink). "ycck": YCCK colour transform with the Adobe APP14
 * marker, inks stored inverted as Adobe does; "adobe": the same without the colour transform;
 * "plain": CMYK without the marker, inks as they are. Quality 100. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  int w = atoi(argv[1]), h = atoi(argv[2]);
  int ycck = strcmp(argv[3], "ycck") == 0;
  int adobe = ycck || strcmp(argv[3], "adobe") == 0;
  unsigned char* px = malloc((size_t)w * h * 4);
  if (!px || fread(px, 4, (size_t)w * h, stdin) != (size_t)w * h) return 1;
  if (adobe) {
    for (size_t i = 0; i < (size_t)w * h * 4; ++i) px[i] = 255 - px[i];
  }
  struct jpeg_compress_struct c;
  struct jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, stdout);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, ycck ? JCS_YCCK : JCS_CMYK);
  c.write_Adobe_marker = adobe ? TRUE : FALSE;
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = px + (size_t)c.next_scanline * w * 4;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  free(px);
  return 0;
}
