/* FMI 3.0: the types, the status values, the callbacks and the function types
 * of the interface an FMU exports, under the names and signatures FMI 3.0
 * publishes. Written for Quorvane from the standard's text. */
#ifndef QUORVANE_FMI3_DECLARATIONS_H
#define QUORVANE_FMI3_DECLARATIONS_H

#include <stddef.h>
#include <stdint.h>

#ifndef __cplusplus
#  include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque to the caller, as are the environment and the state below. All three are void*, so mixing
   them up compiles without complaint. */
typedef void* fmi3Instance;
typedef void* fmi3InstanceEnvironment;
typedef void* fmi3FMUState;
/* Fixed at 32 bits and the same type the instance uses, so arrays of references need no
   conversion. */
typedef uint32_t fmi3ValueReference;
typedef float fmi3Float32;
/* The type of all the FMU's variables; arrays of it fit get_float64 and set_float64 directly. */
typedef double fmi3Float64;
typedef int8_t fmi3Int8;
typedef uint8_t fmi3UInt8;
typedef int16_t fmi3Int16;
typedef uint16_t fmi3UInt16;
typedef int32_t fmi3Int32;
typedef uint32_t fmi3UInt32;
typedef int64_t fmi3Int64;
typedef uint64_t fmi3UInt64;
/* A real bool here, where FMI 2.0 has an int, so boolean arrays of the two versions are not
   interchangeable. */
typedef bool fmi3Boolean;
typedef char fmi3Char;
/* Null-terminated text, unlike fmi3Binary below. */
typedef const fmi3Char* fmi3String;
/* Unsigned, so it matches the byte arrays of serialize_record and deserialize_record without a
   cast. */
typedef uint8_t fmi3Byte;
/* Has no terminator and may hold zero bytes, which is why the binary get and set functions carry
   an extra array of sizes. */
typedef const fmi3Byte* fmi3Binary;
/* The same underlying type as fmi3Boolean, so C++ overloads cannot tell the two apart. */
typedef bool fmi3Clock;

/* In C these words come from stdbool.h, included above for that language only. */
#define fmi3True true
#define fmi3False false
#define fmi3ClockActive true
#define fmi3ClockInactive false

/* What fmi3GetVersion returns. */
#define fmi3Version "3.0"

/* There is no pending value as in FMI 2.0; the five values run from 0 to 4 and cross the binary
   interface as numbers. */
typedef enum { fmi3OK, fmi3Warning, fmi3Discard, fmi3Error, fmi3Fatal } fmi3Status;

/* Says how an unknown depends on a known variable, from no dependency at all to a general one
   whose form is not stated. */
typedef enum { fmi3Independent, fmi3Constant, fmi3Fixed, fmi3Tunable, fmi3Discrete, fmi3Dependent } fmi3DependencyKind;

/* Returned with each clock interval, since the number alone does not show whether it is known yet
   or has changed since the last query. */
typedef enum { fmi3IntervalNotYetKnown, fmi3IntervalUnchanged, fmi3IntervalChanged } fmi3IntervalQualifier;

/* Takes a finished message instead of a format with arguments, so a percent sign needs no care.
   The order of the parameters is that of LogSink's emit. */
typedef void (*fmi3LogMessageCallback)(fmi3InstanceEnvironment instanceEnvironment, fmi3Status status,
                                       fmi3String category, fmi3String message);
/* Tells the importer that clocks have changed; it carries only the environment, so the details
   have to be queried. */
typedef void (*fmi3ClockUpdateCallback)(fmi3InstanceEnvironment instanceEnvironment);
/* Called from within a step. The booleans passed by value describe what is allowed at this moment,
   while the last two pointers carry the importer's answer back: whether to return early, and at
   what time. */
typedef void (*fmi3IntermediateUpdateCallback)(fmi3InstanceEnvironment instanceEnvironment,
                                               fmi3Float64 intermediateUpdateTime,
                                               fmi3Boolean intermediateVariableSetRequested,
                                               fmi3Boolean intermediateVariableGetAllowed,
                                               fmi3Boolean intermediateStepFinished, fmi3Boolean canReturnEarly,
                                               fmi3Boolean* earlyReturnRequested, fmi3Float64* earlyReturnTime);
/* Opens a section that must not be preempted. It has no environment argument, so the callback
   cannot tell which instance called. */
typedef void (*fmi3LockPreemptionCallback)(void);
/* Closes the section opened by the lock callback; the two calls come in pairs. */
typedef void (*fmi3UnlockPreemptionCallback)(void);

/* Inquire the version and set the debug logging. */
typedef const char* fmi3GetVersionTYPE(void);
/* As in FMI 2.0, the names select categories and the flag switches them on or off. */
typedef fmi3Status fmi3SetDebugLoggingTYPE(fmi3Instance instance, fmi3Boolean loggingOn, size_t nCategories,
                                           const fmi3String categories[]);

/* Creation and destruction of instances. */
typedef fmi3Instance fmi3InstantiateModelExchangeTYPE(fmi3String instanceName, fmi3String instantiationToken,
                                                      fmi3String resourcePath, fmi3Boolean visible,
                                                      fmi3Boolean loggingOn,
                                                      fmi3InstanceEnvironment instanceEnvironment,
                                                      fmi3LogMessageCallback logMessage);
/* Only this kind of instance has the event mode, early return and intermediate update options. The
   variables wanted during intermediate updates are named here, once, and their count may be zero.
   A null result means failure. */
typedef fmi3Instance fmi3InstantiateCoSimulationTYPE(
    fmi3String instanceName, fmi3String instantiationToken, fmi3String resourcePath, fmi3Boolean visible,
    fmi3Boolean loggingOn, fmi3Boolean eventModeUsed, fmi3Boolean earlyReturnAllowed,
    const fmi3ValueReference requiredIntermediateVariables[], size_t nRequiredIntermediateVariables,
    fmi3InstanceEnvironment instanceEnvironment, fmi3LogMessageCallback logMessage,
    fmi3IntermediateUpdateCallback intermediateUpdate);
/* Takes the lock and unlock callbacks because model partitions may interrupt one another here. */
typedef fmi3Instance fmi3InstantiateScheduledExecutionTYPE(
    fmi3String instanceName, fmi3String instantiationToken, fmi3String resourcePath, fmi3Boolean visible,
    fmi3Boolean loggingOn, fmi3InstanceEnvironment instanceEnvironment, fmi3LogMessageCallback logMessage,
    fmi3ClockUpdateCallback clockUpdate, fmi3LockPreemptionCallback lockPreemption,
    fmi3UnlockPreemptionCallback unlockPreemption);
/* Has no status to return. The handle is passed by value, so the caller's copy still holds the old
   address afterwards. */
typedef void fmi3FreeInstanceTYPE(fmi3Instance instance);

/* Enter and exit initialization mode, enter event mode, terminate and reset. */
typedef fmi3Status fmi3EnterInitializationModeTYPE(fmi3Instance instance, fmi3Boolean toleranceDefined,
                                                   fmi3Float64 tolerance, fmi3Float64 startTime,
                                                   fmi3Boolean stopTimeDefined, fmi3Float64 stopTime);
/* Takes no arguments: the times and the tolerance were already given on entering the mode. */
typedef fmi3Status fmi3ExitInitializationModeTYPE(fmi3Instance instance);
/* Shared by model exchange and by co-simulation with event mode in use. */
typedef fmi3Status fmi3EnterEventModeTYPE(fmi3Instance instance);
/* Ends the simulation but not the instance, which still has to be freed or reset. */
typedef fmi3Status fmi3TerminateTYPE(fmi3Instance instance);
/* Returns the instance to its state after instantiation, so it can be initialized again without
   creating a new one. */
typedef fmi3Status fmi3ResetTYPE(fmi3Instance instance);

/* Getting and setting variable values. */
#define QUORVANE_FMI3_GET_SET_TYPES(type)                                                                   \
  typedef fmi3Status fmi3Get##type##TYPE(fmi3Instance instance, const fmi3ValueReference valueReferences[], \
                                         size_t nValueReferences, fmi3##type values[], size_t nValues);     \
  typedef fmi3Status fmi3Set##type##TYPE(fmi3Instance instance, const fmi3ValueReference valueReferences[], \
                                         size_t nValueReferences, const fmi3##type values[], size_t nValues);
/* Each use yields two function types, such as fmi3GetFloat32TYPE and fmi3SetFloat32TYPE. The
   macro's body already ends in a semicolon, so none follows here. nValues is separate from
   nValueReferences because an array variable supplies several values under one reference: one
   array of three plus a scalar makes 2 references and 4 values. */
QUORVANE_FMI3_GET_SET_TYPES(Float32)
QUORVANE_FMI3_GET_SET_TYPES(Float64)
QUORVANE_FMI3_GET_SET_TYPES(Int8)
QUORVANE_FMI3_GET_SET_TYPES(UInt8)
QUORVANE_FMI3_GET_SET_TYPES(Int16)
QUORVANE_FMI3_GET_SET_TYPES(UInt16)
QUORVANE_FMI3_GET_SET_TYPES(Int32)
QUORVANE_FMI3_GET_SET_TYPES(UInt32)
QUORVANE_FMI3_GET_SET_TYPES(Int64)
QUORVANE_FMI3_GET_SET_TYPES(UInt64)
QUORVANE_FMI3_GET_SET_TYPES(Boolean)
QUORVANE_FMI3_GET_SET_TYPES(String)
#undef QUORVANE_FMI3_GET_SET_TYPES
typedef fmi3Status fmi3GetBinaryTYPE(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                                     size_t nValueReferences, size_t valueSizes[], fmi3Binary values[], size_t nValues);
/* valueSizes[i] is the length in bytes of values[i]. It is an input here, where the getter fills
   it in. */
typedef fmi3Status fmi3SetBinaryTYPE(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                                     size_t nValueReferences, const size_t valueSizes[], const fmi3Binary values[],
                                     size_t nValues);
/* Has no nValues, unlike the types above: there is one clock value for each reference. */
typedef fmi3Status fmi3GetClockTYPE(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                                    size_t nValueReferences, fmi3Clock values[]);
/* Also one value per reference; fmi3ClockActive marks the clocks to activate. */
typedef fmi3Status fmi3SetClockTYPE(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                                    size_t nValueReferences, const fmi3Clock values[]);

/* Getting variable dependency information. */
typedef fmi3Status fmi3GetNumberOfVariableDependenciesTYPE(fmi3Instance instance, fmi3ValueReference valueReference,
                                                           size_t* nDependencies);
/* The caller first asks for the number of dependencies and sizes the four arrays by it. Entries
   with the same index describe one dependency, and the element indices matter when a variable is
   an array. */
typedef fmi3Status fmi3GetVariableDependenciesTYPE(fmi3Instance instance, fmi3ValueReference dependent,
                                                   size_t elementIndicesOfDependent[],
                                                   fmi3ValueReference independents[],
                                                   size_t elementIndicesOfIndependents[],
                                                   fmi3DependencyKind dependencyKinds[], size_t nDependencies);

/* Getting and setting the internal FMU state. */
typedef fmi3Status fmi3GetFMUStateTYPE(fmi3Instance instance, fmi3FMUState* FMUState);
/* Takes the handle by value, since restoring reads the state and leaves it available for another
   restore. */
typedef fmi3Status fmi3SetFMUStateTYPE(fmi3Instance instance, fmi3FMUState FMUState);
/* Takes the address of the handle, so it can be cleared after the memory is released. */
typedef fmi3Status fmi3FreeFMUStateTYPE(fmi3Instance instance, fmi3FMUState* FMUState);
/* Gives the number of bytes to allocate before fmi3SerializeFMUState is called. */
typedef fmi3Status fmi3SerializedFMUStateSizeTYPE(fmi3Instance instance, fmi3FMUState FMUState, size_t* size);
/* size is the length of the caller's array and has to match the size reported before. */
typedef fmi3Status fmi3SerializeFMUStateTYPE(fmi3Instance instance, fmi3FMUState FMUState, fmi3Byte serializedState[],
                                             size_t size);
/* Builds a new state object from the bytes; the instance itself changes only when that state is
   set. */
typedef fmi3Status fmi3DeserializeFMUStateTYPE(fmi3Instance instance, const fmi3Byte serializedState[], size_t size,
                                               fmi3FMUState* FMUState);

/* Getting partial derivatives. */
typedef fmi3Status fmi3GetDirectionalDerivativeTYPE(fmi3Instance instance, const fmi3ValueReference unknowns[],
                                                    size_t nUnknowns, const fmi3ValueReference knowns[], size_t nKnowns,
                                                    const fmi3Float64 seed[], size_t nSeed, fmi3Float64 sensitivity[],
                                                    size_t nSensitivity);
/* The reverse of the directional derivative: here the seed belongs to the unknowns and the
   sensitivity to the knowns, so nSeed and nSensitivity change roles. */
typedef fmi3Status fmi3GetAdjointDerivativeTYPE(fmi3Instance instance, const fmi3ValueReference unknowns[],
                                                size_t nUnknowns, const fmi3ValueReference knowns[], size_t nKnowns,
                                                const fmi3Float64 seed[], size_t nSeed, fmi3Float64 sensitivity[],
                                                size_t nSensitivity);

/* Entering and exiting the configuration or reconfiguration mode. */
typedef fmi3Status fmi3EnterConfigurationModeTYPE(fmi3Instance instance);
/* Closes the mode in which structural parameters, such as array sizes, may be changed. */
typedef fmi3Status fmi3ExitConfigurationModeTYPE(fmi3Instance instance);

/* Clock related functions. */
typedef fmi3Status fmi3GetIntervalDecimalTYPE(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                                              size_t nValueReferences, fmi3Float64 intervals[],
                                              fmi3IntervalQualifier qualifiers[]);
/* An interval is counter / resolution seconds: 1 and 10000 give exactly 1e-4 s, which a double can
   only approximate. */
typedef fmi3Status fmi3GetIntervalFractionTYPE(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                                               size_t nValueReferences, fmi3UInt64 counters[], fmi3UInt64 resolutions[],
                                               fmi3IntervalQualifier qualifiers[]);
/* The shift is the delay before a clock's first tick. It has no qualifier, unlike an interval. */
typedef fmi3Status fmi3GetShiftDecimalTYPE(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                                           size_t nValueReferences, fmi3Float64 shifts[]);
/* Same fraction form as for intervals, counter over resolution, and exact for the same reason. */
typedef fmi3Status fmi3GetShiftFractionTYPE(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                                            size_t nValueReferences, fmi3UInt64 counters[], fmi3UInt64 resolutions[]);
/* For clocks whose interval the importer decides; the qualifiers are absent because they only
   describe returned values. */
typedef fmi3Status fmi3SetIntervalDecimalTYPE(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                                              size_t nValueReferences, const fmi3Float64 intervals[]);
/* counters[i] and resolutions[i] form one fraction, so the resolution must not be zero. */
typedef fmi3Status fmi3SetIntervalFractionTYPE(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                                               size_t nValueReferences, const fmi3UInt64 counters[],
                                               const fmi3UInt64 resolutions[]);
/* Mirrors the getter with const values, one shift in seconds for each reference. */
typedef fmi3Status fmi3SetShiftDecimalTYPE(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                                           size_t nValueReferences, const fmi3Float64 shifts[]);
/* Fraction form of the same setting, for shifts that must not be rounded. */
typedef fmi3Status fmi3SetShiftFractionTYPE(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                                            size_t nValueReferences, const fmi3UInt64 counters[],
                                            const fmi3UInt64 resolutions[]);
/* Computes the discrete states without leaving the current event, so the importer can look at the
   result before it updates. */
typedef fmi3Status fmi3EvaluateDiscreteStatesTYPE(fmi3Instance instance);
/* Called repeatedly in event mode until *discreteStatesNeedUpdate comes back false. The other
   flags tell the importer what to read again, and *nextEventTime has a meaning only when
   *nextEventTimeDefined is true. */
typedef fmi3Status fmi3UpdateDiscreteStatesTYPE(fmi3Instance instance, fmi3Boolean* discreteStatesNeedUpdate,
                                                fmi3Boolean* terminateSimulation,
                                                fmi3Boolean* nominalsOfContinuousStatesChanged,
                                                fmi3Boolean* valuesOfContinuousStatesChanged,
                                                fmi3Boolean* nextEventTimeDefined, fmi3Float64* nextEventTime);

/* Functions of Model Exchange. */
typedef fmi3Status fmi3EnterContinuousTimeModeTYPE(fmi3Instance instance);
/* Called after an accepted integrator step; the two result flags ask the importer to enter event
   mode or to stop. */
typedef fmi3Status fmi3CompletedIntegratorStepTYPE(fmi3Instance instance, fmi3Boolean noSetFMUStatePriorToCurrentPoint,
                                                   fmi3Boolean* enterEventMode, fmi3Boolean* terminateSimulation);
/* In model exchange the importer owns the time and passes it in, whereas a co-simulation step
   carries its own times. */
typedef fmi3Status fmi3SetTimeTYPE(fmi3Instance instance, fmi3Float64 time);
/* The order of the states is the one used for the derivatives and nominals, so index i means the
   same state in each of the arrays. */
typedef fmi3Status fmi3SetContinuousStatesTYPE(fmi3Instance instance, const fmi3Float64 continuousStates[],
                                               size_t nContinuousStates);
/* derivatives[i] is the time derivative of continuous state i, at the time and states last set. */
typedef fmi3Status fmi3GetContinuousStateDerivativesTYPE(fmi3Instance instance, fmi3Float64 derivatives[],
                                                         size_t nContinuousStates);
/* The importer watches these values for a change of sign to locate state events. */
typedef fmi3Status fmi3GetEventIndicatorsTYPE(fmi3Instance instance, fmi3Float64 eventIndicators[],
                                              size_t nEventIndicators);
typedef fmi3Status fmi3GetContinuousStatesTYPE(fmi3Instance instance, fmi3Float64 continuousStates[],
                                               size_t nContinuousStates);
/* Gives the usual magnitude of each state, which solvers use to scale their absolute tolerances. */
typedef fmi3Status fmi3GetNominalsOfContinuousStatesTYPE(fmi3Instance instance, fmi3Float64 nominals[],
                                                         size_t nContinuousStates);
/* Asked at run time because the number may depend on structural parameters. */
typedef fmi3Status fmi3GetNumberOfEventIndicatorsTYPE(fmi3Instance instance, size_t* nEventIndicators);
/* Sizes the state, derivative and nominal arrays above. */
typedef fmi3Status fmi3GetNumberOfContinuousStatesTYPE(fmi3Instance instance, size_t* nContinuousStates);

/* Functions of Co-Simulation. */
typedef fmi3Status fmi3EnterStepModeTYPE(fmi3Instance instance);
/* orders has one entry for each reference, while values has nValues entries, which may be more
   when outputs are arrays. */
typedef fmi3Status fmi3GetOutputDerivativesTYPE(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                                                size_t nValueReferences, const fmi3Int32 orders[], fmi3Float64 values[],
                                                size_t nValues);
/* Unlike in FMI 2.0, the outcome comes back through four pointers: whether events need handling,
   whether to stop, whether the step ended early, and the time actually reached. After an early
   return the next step starts from *lastSuccessfulTime, not from the planned end. */
typedef fmi3Status fmi3DoStepTYPE(fmi3Instance instance, fmi3Float64 currentCommunicationPoint,
                                  fmi3Float64 communicationStepSize, fmi3Boolean noSetFMUStatePriorToCurrentPoint,
                                  fmi3Boolean* eventHandlingNeeded, fmi3Boolean* terminateSimulation,
                                  fmi3Boolean* earlyReturn, fmi3Float64* lastSuccessfulTime);

/* Functions of Scheduled Execution. */
typedef fmi3Status fmi3ActivateModelPartitionTYPE(fmi3Instance instance, fmi3ValueReference clockReference,
                                                  fmi3Float64 activationTime);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_FMI3_DECLARATIONS_H */
