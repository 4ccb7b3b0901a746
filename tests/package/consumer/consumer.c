/* Calls the linked library for one carrier period (10 kHz carrier, 1 us step:
 * counter top 50) and checks the counter, the sample marker and the pending
 * flag call by call. Exit code 0 when all hold. */
#include <stdio.h>

#include "quorvane_pu.h"

int main(void) {
  double in[QUORVANE_PU_INPUTS] = {50.0, 0.0, 10000.0, 400.0, 0.0, 0.0};
  double out[QUORVANE_PU_OUTPUTS];
  const double dt = 1e-6; /* [s] */
  simuser_fn *step = simuser; /* the header's type matches the entry */
  int faults = 0;
  for (int call = 1; call <= 101; ++call) {
    step((call - 1) * dt, dt, in, out);
    const int counter = call <= 50 ? call : call <= 100 ? 100 - call : call - 100;
    const double sampled = call == 100 ? 1.0 : 0.0;
    if (out[7] != counter || out[6] != sampled || out[8] != sampled) {
      printf("call %d: contador %g muestra %g calculo_u %g, expected %d %g %g\n", call, out[7], out[6],
             out[8], counter, sampled, sampled);
      ++faults;
    }
  }
  printf("%s: 101 calls, %d faults\n", faults == 0 ? "ok" : "FAIL", faults);
  return faults == 0 ? 0 : 1;
}
