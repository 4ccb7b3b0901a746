/* Calls the linked library for one carrier period (10 kHz carrier, 1 us step:
 * counter top 50) and checks the counter, the sample marker and the pending
 * flag call by call. Exit code 0 when all hold. */
#include <stdio.h>

#include "quorvane_pu.h"

int main(void) {
  double in[QUORVANE_PU_INPUTS] = {[QUORVANE_PU_IN_FR] = 50.0, [QUORVANE_PU_IN_FSW] = 10000.0,
                                   [QUORVANE_PU_IN_VDC] = 400.0};
  double out[QUORVANE_PU_OUTPUTS];
  const double dt = 1e-6; /* [s] */
  simuser_fn *step = simuser; /* the header's type matches the entry */
  int faults = 0;
  for (int call = 1; call <= 101; ++call) {
    step((call - 1) * dt, dt, in, out);
    const int counter = call <= 50 ? call : call <= 100 ? 100 - call : call - 100;
    const double sampled = call == 100 ? 1.0 : 0.0;
    if (out[QUORVANE_PU_OUT_CONTADOR] != counter || out[QUORVANE_PU_OUT_MUESTRA] != sampled ||
        out[QUORVANE_PU_OUT_CALCULO_U] != sampled) {
      printf("call %d: contador %g muestra %g calculo_u %g, expected %d %g %g\n", call,
             out[QUORVANE_PU_OUT_CONTADOR], out[QUORVANE_PU_OUT_MUESTRA], out[QUORVANE_PU_OUT_CALCULO_U], counter,
             sampled, sampled);
      ++faults;
    }
  }
  printf("%s: 101 calls, %d faults\n", faults == 0 ? "ok" : "FAIL", faults);
  return faults == 0 ? 0 : 1;
}
