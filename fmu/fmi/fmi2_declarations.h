/* FMI 2.0 Co-Simulation: the types, the status values and the function types
 * of the interface an FMU exports, under the names and signatures FMI 2.0
 * publishes. Written for Quorvane from the standard's text; the functions of
 * Model Exchange alone are left out (the FMU is for co-simulation only). */
#ifndef QUORVANE_FMI2_DECLARATIONS_H
#define QUORVANE_FMI2_DECLARATIONS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An opaque handle. Component, environment and state are all void*, so the compiler does not
   notice when one is passed for another. */
typedef void* fmi2Component;
typedef void* fmi2ComponentEnvironment;
typedef void* fmi2FMUstate;
/* The instance takes references as std::uint32_t arrays, so the two types must be the same for an
   array to pass through without a copy. */
typedef unsigned int fmi2ValueReference;
typedef double fmi2Real;
typedef int fmi2Integer;
/* An int, not a C++ bool, so an array of these cannot be read as an array of bool. */
typedef int fmi2Boolean;
typedef char fmi2Char;
/* Null-terminated text that the receiver may read but not change. */
typedef const fmi2Char* fmi2String;
/* Plain char, whose sign depends on the platform. serialize_record works on unsigned char, so
   state bytes need a cast in between. */
typedef char fmi2Byte;

#define fmi2True 1
#define fmi2False 0

/* What fmi2GetTypesPlatform returns for these types. */
#define fmi2TypesPlatform "default"
/* What fmi2GetVersion returns. */
#define fmi2Version "2.0"

/* The numbers cross the binary interface, so the order is fixed: fmi2OK is 0 and fmi2Pending is 5.
   The first four fall in the same order as the instance's own Status. */
typedef enum { fmi2OK, fmi2Warning, fmi2Discard, fmi2Error, fmi2Fatal, fmi2Pending } fmi2Status;

/* Passed at instantiation to say which interface the caller wants; co-simulation is 1. */
typedef enum { fmi2ModelExchange, fmi2CoSimulation } fmi2Type;

/* Selects what a status query asks for, and with it the function to use: the last successful time
   is a real, terminated is a boolean, the pending status is a string. */
typedef enum { fmi2DoStepStatus, fmi2PendingStatus, fmi2LastSuccessfulTime, fmi2Terminated } fmi2StatusKind;

/* Takes a printf-style format and arguments. A finished message that may contain a percent sign
   therefore belongs behind a "%s" format. */
typedef void (*fmi2CallbackLogger)(fmi2ComponentEnvironment componentEnvironment, fmi2String instanceName,
                                   fmi2Status status, fmi2String category, fmi2String message, ...);
/* Has the shape of calloc: a number of objects and the size of each. */
typedef void* (*fmi2CallbackAllocateMemory)(size_t nobj, size_t size);
/* Counterpart of the allocator: memory goes back through the same pair of callbacks it came from. */
typedef void (*fmi2CallbackFreeMemory)(void* obj);
/* Meant for steps that return fmi2Pending and finish later. */
typedef void (*fmi2StepFinished)(fmi2ComponentEnvironment componentEnvironment, fmi2Status status);

/* The member order is part of the binary interface. As the members are const, a copy can be made
   by initialization but not by assignment. */
typedef struct {
  const fmi2CallbackLogger logger;
  const fmi2CallbackAllocateMemory allocateMemory;
  const fmi2CallbackFreeMemory freeMemory;
  const fmi2StepFinished stepFinished;
  /* Handed back as the first argument of the logger, which lets the caller find its own data. */
  const fmi2ComponentEnvironment componentEnvironment;
} fmi2CallbackFunctions;

/* Functions of every FMU. */
typedef const char* fmi2GetTypesPlatformTYPE(void);
typedef const char* fmi2GetVersionTYPE(void);
/* Categories are given by name; a count of zero stands for all of them. */
typedef fmi2Status fmi2SetDebugLoggingTYPE(fmi2Component c, fmi2Boolean loggingOn, size_t nCategories,
                                           const fmi2String categories[]);
/* Reports failure through a null component, since there is no status to return. */
typedef fmi2Component fmi2InstantiateTYPE(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                                          fmi2String fmuResourceLocation, const fmi2CallbackFunctions* functions,
                                          fmi2Boolean visible, fmi2Boolean loggingOn);
/* Returns nothing, so a failure cannot be reported here. */
typedef void fmi2FreeInstanceTYPE(fmi2Component c);
/* Tolerance and stop time count only when the flag before each is true. The start time has no
   flag. */
typedef fmi2Status fmi2SetupExperimentTYPE(fmi2Component c, fmi2Boolean toleranceDefined, fmi2Real tolerance,
                                           fmi2Real startTime, fmi2Boolean stopTimeDefined, fmi2Real stopTime);
/* Carries no start time: in this version it arrives earlier, through fmi2SetupExperiment, while
   the instance wants it on entering initialization. */
typedef fmi2Status fmi2EnterInitializationModeTYPE(fmi2Component c);
typedef fmi2Status fmi2ExitInitializationModeTYPE(fmi2Component c);
typedef fmi2Status fmi2TerminateTYPE(fmi2Component c);
typedef fmi2Status fmi2ResetTYPE(fmi2Component c);

/* vr[i] and value[i] belong together, and the one length nvr covers both arrays. */
typedef fmi2Status fmi2GetRealTYPE(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Real value[]);
typedef fmi2Status fmi2GetIntegerTYPE(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Integer value[]);
typedef fmi2Status fmi2GetBooleanTYPE(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Boolean value[]);
/* Hands out pointers to text owned by the FMU; a caller that wants to keep the text copies it. */
typedef fmi2Status fmi2GetStringTYPE(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2String value[]);
/* Differs from the getter by the const values: the FMU only reads the caller's array. */
typedef fmi2Status fmi2SetRealTYPE(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Real value[]);
typedef fmi2Status fmi2SetIntegerTYPE(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                      const fmi2Integer value[]);
typedef fmi2Status fmi2SetBooleanTYPE(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                      const fmi2Boolean value[]);
typedef fmi2Status fmi2SetStringTYPE(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                     const fmi2String value[]);

/* Takes the address of the handle: a null handle asks for a new state, an existing one is
   overwritten. */
typedef fmi2Status fmi2GetFMUstateTYPE(fmi2Component c, fmi2FMUstate* FMUstate);
typedef fmi2Status fmi2SetFMUstateTYPE(fmi2Component c, fmi2FMUstate FMUstate);
/* Also takes the address, so the handle can be set to null once the state is freed. */
typedef fmi2Status fmi2FreeFMUstateTYPE(fmi2Component c, fmi2FMUstate* FMUstate);
/* Asked before serializing, so that the caller can allocate the byte array. */
typedef fmi2Status fmi2SerializedFMUstateSizeTYPE(fmi2Component c, fmi2FMUstate FMUstate, size_t* size);
typedef fmi2Status fmi2SerializeFMUstateTYPE(fmi2Component c, fmi2FMUstate FMUstate, fmi2Byte serializedState[],
                                             size_t size);
/* Creates a state from the bytes; making it current still takes fmi2SetFMUstate. */
typedef fmi2Status fmi2DeSerializeFMUstateTYPE(fmi2Component c, const fmi2Byte serializedState[], size_t size,
                                               fmi2FMUstate* FMUstate);

/* Takes one seed for each known variable and returns one result for each unknown, so the two
   counts may differ. */
typedef fmi2Status fmi2GetDirectionalDerivativeTYPE(fmi2Component c, const fmi2ValueReference vUnknown_ref[],
                                                    size_t nUnknown, const fmi2ValueReference vKnown_ref[],
                                                    size_t nKnown, const fmi2Real dvKnown[], fmi2Real dvUnknown[]);

/* Functions of Co-Simulation. */
typedef fmi2Status fmi2SetRealInputDerivativesTYPE(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                                   const fmi2Integer order[], const fmi2Real value[]);
/* order[i] is the derivative order wanted for vr[i], with 1 for the first derivative. */
typedef fmi2Status fmi2GetRealOutputDerivativesTYPE(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                                    const fmi2Integer order[], fmi2Real value[]);
/* The last flag is the caller's promise not to restore a state from before the current point,
   which lets an FMU drop what it kept for going back. */
typedef fmi2Status fmi2DoStepTYPE(fmi2Component c, fmi2Real currentCommunicationPoint, fmi2Real communicationStepSize,
                                  fmi2Boolean noSetFMUStatePriorToCurrentPoint);
/* Only of use while a step is pending. */
typedef fmi2Status fmi2CancelStepTYPE(fmi2Component c);
/* Two statuses are involved: the return value judges the query, and *value receives the status
   asked for. */
typedef fmi2Status fmi2GetStatusTYPE(fmi2Component c, const fmi2StatusKind s, fmi2Status* value);
typedef fmi2Status fmi2GetRealStatusTYPE(fmi2Component c, const fmi2StatusKind s, fmi2Real* value);
typedef fmi2Status fmi2GetIntegerStatusTYPE(fmi2Component c, const fmi2StatusKind s, fmi2Integer* value);
typedef fmi2Status fmi2GetBooleanStatusTYPE(fmi2Component c, const fmi2StatusKind s, fmi2Boolean* value);
typedef fmi2Status fmi2GetStringStatusTYPE(fmi2Component c, const fmi2StatusKind s, fmi2String* value);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_FMI2_DECLARATIONS_H */
