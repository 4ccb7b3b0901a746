#include "regulator/regulator.h"

#include "regulator/resonant_coefficients.h"

namespace quorvane {
namespace {

// umi_hk of one section. The 0.0 * ek term is kept: it turns a non-finite error into NaN.
inline double resonant_output(const ResonantCoefficients& c, double ek, double ekm1, double ekm2,
                              double umi_km1, double umi_km2) {
  return (((0.0 * ek + c.b * ekm1) + c.minus_b * ekm2) + c.a * umi_km1) - umi_km2;
}

inline void shift_history(double& km2, double& km1, double k) {
  km2 = km1;
  km1 = k;
}

}  // namespace

void update_regulator(RegulatorState& r, double rd, double vo) {
  r.ek = rd - vo;
  r.upk = r.ek * kProportionalGain;

  r.umi_1k = resonant_output(kSection1, r.ek, r.ekm1, r.ekm2, r.umi_1km1, r.umi_1km2);
  r.umi_3k = resonant_output(kSection3, r.ek, r.ekm1, r.ekm2, r.umi_3km1, r.umi_3km2);
  r.umi_5k = resonant_output(kSection5, r.ek, r.ekm1, r.ekm2, r.umi_5km1, r.umi_5km2);
  r.umi_7k = resonant_output(kSection7, r.ek, r.ekm1, r.ekm2, r.umi_7km1, r.umi_7km2);
  r.umi_9k = resonant_output(kSection9, r.ek, r.ekm1, r.ekm2, r.umi_9km1, r.umi_9km2);
  r.umi_11k = resonant_output(kSection11, r.ek, r.ekm1, r.ekm2, r.umi_11km1, r.umi_11km2);

  // Summed left to right.
  r.uk = r.upk + r.umi_1k + r.umi_3k + r.umi_5k + r.umi_7k + r.umi_9k + r.umi_11k;

  shift_history(r.ekm2, r.ekm1, r.ek);
  shift_history(r.umi_1km2, r.umi_1km1, r.umi_1k);
  shift_history(r.umi_3km2, r.umi_3km1, r.umi_3k);
  shift_history(r.umi_5km2, r.umi_5km1, r.umi_5k);
  shift_history(r.umi_7km2, r.umi_7km1, r.umi_7k);
  shift_history(r.umi_9km2, r.umi_9km1, r.umi_9k);
  shift_history(r.umi_11km2, r.umi_11km1, r.umi_11k);
}

}  // namespace quorvane
