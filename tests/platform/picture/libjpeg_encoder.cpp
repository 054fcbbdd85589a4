/*
 * Compresses raw samples to a JPEG in memory through libjpeg's compressor, and builds scan scripts
 * for it. The encoder lays its settings over the codec's defaults, feeds the rows one at a time
 * and returns a copy of the finished stream. A script from the second function goes in through the
 * encoding's `scans`, and has to be built for the number of components stored.
 */
#include "tests/platform/picture/libjpeg_encoder.h"

#include <cstdlib>

namespace lienzo::rt::picture {

std::vector<uint8_t> EncodeWithLibjpeg(const LibjpegEncoding& e,
                                       const std::vector<uint8_t>& samples) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(e.width);
  c.image_height = static_cast<JDIMENSION>(e.height);
  c.input_components = e.components;
  c.in_color_space = e.components == 1 ? JCS_GRAYSCALE : e.components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&c);
  // Comes before the sampling loop because setting a colour space resets every component's
  // factors.
  if (e.stored != JCS_UNKNOWN) jpeg_set_colorspace(&c, e.stored);
  jpeg_set_quality(&c, e.quality, TRUE);
  c.optimize_coding = e.optimize ? TRUE : FALSE;
  c.restart_interval = e.restartMcus;
  // Above zero this wins over restart_interval, which libjpeg then derives from the MCUs in a row.
  c.restart_in_rows = e.restartRows;
  for (int i = 0; i < c.num_components; ++i) {
    if (static_cast<size_t>(i) < e.hSampling.size()) c.comp_info[i].h_samp_factor = e.hSampling[i];
    if (static_cast<size_t>(i) < e.vSampling.size()) c.comp_info[i].v_samp_factor = e.vSampling[i];
  }
  if (e.progressive) jpeg_simple_progression(&c);
  // An explicit script replaces the one jpeg_simple_progression installed.
  if (!e.scans.empty()) {
    c.scan_info = e.scans.data();
    c.num_scans = static_cast<int>(e.scans.size());
  }
  jpeg_start_compress(&c, TRUE);
  const size_t stride = static_cast<size_t>(e.width) * static_cast<size_t>(e.components);
  while (c.next_scanline < c.image_height) {
    JSAMPROW rows[1] = {const_cast<JSAMPLE*>(samples.data() + stride * c.next_scanline)};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&c);
  // The destination manager allocated this buffer with malloc, and jpeg_destroy_compress leaves it
  // to the caller.
  std::free(out);
  return bytes;
}

std::vector<jpeg_scan_info> OneScanPerCoefficient(int components) {
  std::vector<jpeg_scan_info> scans;
  jpeg_scan_info dc{};
  dc.comps_in_scan = components;
  for (int i = 0; i < components; ++i) dc.component_index[i] = i;
  scans.push_back(dc);
  for (int comp = 0; comp < components; ++comp) {
    for (int k = 1; k < 64; ++k) {
      jpeg_scan_info ac{};
      // Progressive AC scans may hold only one component, unlike the DC scan.
      ac.comps_in_scan = 1;
      ac.component_index[0] = comp;
      ac.Ss = k;
      ac.Se = k;
      scans.push_back(ac);
    }
  }
  return scans;
}

}  // namespace lienzo::rt::picture
