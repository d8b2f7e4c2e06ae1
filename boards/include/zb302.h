/* libZB302: the ZB302 expansion board of the CE controller line: eight analog
 * inputs of -10 to +10 V, two analog outputs, four digital inputs and four
 * digital outputs. Bound by name; every float is a 32-bit IEEE
 * single-precision value in volts. docs/boards.md describes the exports.
 *
 * Call ZB302_Init first. The library keeps one process-wide state for the one
 * board; calls from several threads are taken one at a time. */
#ifndef VARN_ZB302_H
#define VARN_ZB302_H

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the board ID and the calibration from the board EEPROM, idles the
 * converter lines, switches the digital outputs off and sets both analog
 * outputs to 0 V. Result bits: 0x01 input gain, 0x02 input offset, 0x04 and
 * 0x08 output 0 gain and offset, 0x10 and 0x20 output 1 gain and offset
 * invalid; 0x80 no ZB board answered with its ID; 0 when all is well. */
int ZB302_Init(void);
/* 0x0101. */
int ZB302_GetLibVersion(void);
/* Settling delay in microseconds before a read of another channel, 0 to
 * 2000; other values change nothing. */
void ZB302_SetDelay(int delay);
int ZB302_GetDelay(void);

/* Calibration fields as the EEPROM holds them, read afresh (the inputs have
 * one record; the outputs one per channel 0 or 1). 10.0 for a missing or
 * malformed field (or a channel the board does not have). */
float ZB302_Read_AD_CalibrationGain(void);
float ZB302_Read_AD_CalibrationOffset(void);
float ZB302_Read_DA_CalibrationGain(int channel);
float ZB302_Read_DA_CalibrationOffset(int channel);

/* Volts at input channel 0 to 7, clamped to -10.0 to +10.0. NaN, touching no
 * register, for another channel. */
float ZB302_AnalogIn(int channel);
/* Stores ZB302_AnalogIn(channel) through volts (nothing for a null pointer). */
void ZB302_ReadAi(int channel, float* volts);
/* One conversion of the selected channel, 0 to 4095. */
int ZB302_AnalogInHex(void);
/* A conversion result in volts, clamped to -10.0 to +10.0. */
float ZB302_AnalogInHexToFloat(int count);
/* Selects input channel (channel AND 7) for the converter. */
void ZB302_AnanlogInSetChannel(int channel);

/* Sets output channel 0 or 1 to volts. A voltage past the calibrated range
 * gives the nearest end. Nothing is written for another channel, a NaN
 * voltage or a zero output gain (before Init, or a gain field of 0). */
void ZB302_AnalogOut(int channel, float volts);
/* Does nothing. */
void ZB302_AnanlogOutSetChannel(int channel);

/* Digital inputs 0 to 3 as bits 0 to 3; a channel outside 0 to 3 reads 0. */
int ZB302_Read_All_DI(void);
int ZB302_Read_One_DI(int channel);
/* Digital outputs: the whole word (bits 0 to 3 used), or one channel on (on
 * non-zero) or off; a channel outside 0 to 3 rewrites the outputs unchanged. */
void ZB302_Write_All_DO(int value);
void ZB302_Write_One_DO(int channel, int on);
/* The outputs as the library last wrote them (not read from the board). */
int ZB302_Read_All_DO(void);
int ZB302_Read_One_DO(int channel);

/* Busy-waits microseconds on the calling thread. */
void usWait(unsigned int microseconds);
/* Does nothing. */
void Cslow(void);
/* Reads every byte of the board EEPROM once, changing nothing. */
void Test_EEPROM(void);

#ifdef __cplusplus
}
#endif

#endif
