/* libZB301: the ZB301 expansion board of the CE controller line: eight analog
 * inputs of -5 to +5 V with two calibration sets (input modes 0 and 1), one
 * analog output, four digital inputs and four digital outputs. Bound by name;
 * every float is a 32-bit IEEE single-precision value in volts.
 * docs/boards.md describes the exports.
 *
 * Call ZB301_Init first. The library keeps one process-wide state for the one
 * board; calls from several threads are taken one at a time. */
#ifndef VARN_ZB301_H
#define VARN_ZB301_H

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the board ID and the calibration from the board EEPROM, idles the
 * converter lines, switches the digital outputs off and sets the analog
 * output to 0 V. Result bits: 0x01 an input gain, 0x02 an input offset, 0x04
 * the output gain, 0x08 the output offset invalid; 0x10 no ZB board answered
 * with its ID; 0 when all is well. */
int ZB301_Init(void);
/* 0x0101. */
int ZB301_GetLibVersion(void);
/* Settling delay in microseconds before a read of another channel, 0 to 20;
 * other values change nothing (Init sets 125). */
void ZB301_SetDelay(int delay);
int ZB301_GetDelay(void);

/* Calibration fields as the EEPROM holds them, read afresh: the input record
 * of input mode 0 or 1, the output record. 10.0 for a missing or malformed
 * field (or a mode the board does not have); an output gain of 0 also reads
 * as 10.0. */
float ZB301_Read_AD_CalibrationGain(int mode);
float ZB301_Read_AD_CalibrationOffset(int mode);
float ZB301_Read_DA_CalibrationGain(void);
float ZB301_Read_DA_CalibrationOffset(void);

/* Volts at input channel 0 to 7 with the calibration of input mode 0 or 1,
 * clamped to -5.0 to +5.0. NaN, touching no register, for another channel or
 * mode. */
float ZB301_AnalogIn(int channel, int mode);
/* Stores ZB301_AnalogIn(channel, mode) through volts and returns 1; 0 for a
 * null pointer. */
int ZB301_ReadAi(int channel, int mode, float* volts);
/* One conversion of the selected channel, 0 to 4095. */
int ZB301_AnalogInHex(void);
/* A conversion result in volts with the calibration of input mode 0 or 1,
 * clamped to -5.0 to +5.0; NaN for another mode. */
float ZB301_AnalogInHexToFloat(int count, int mode);
/* Selects input channel (channel AND 7) for the converter. */
void ZB301_AnanlogInSetChannel(int channel);

/* Sets the analog output to volts, then drives GPIO line 86 high and waits
 * 20 us. A voltage past the calibrated range gives the nearest end; nothing
 * is written for a NaN voltage or before Init. */
void ZB301_AnalogOut(float volts);

/* Digital inputs 0 to 3 as bits 0 to 3; a channel outside 0 to 3 reads 0. */
int ZB301_Read_All_DI(void);
int ZB301_Read_One_DI(int channel);
/* Digital outputs: the whole word (bits 0 to 3 used), or one channel on (on
 * non-zero) or off; a channel outside 0 to 3 rewrites the outputs unchanged. */
void ZB301_Write_All_DO(int value);
void ZB301_Write_One_DO(int channel, int on);
/* The outputs as the library last wrote them (not read from the board). */
int ZB301_Read_All_DO(void);
int ZB301_Read_One_DO(int channel);

/* Busy-waits microseconds on the calling thread. */
void usWait(unsigned int microseconds);
/* Does nothing. */
void Cslow(void);
/* Destructive EEPROM test: writes 0x42 over every block, the calibration
 * included, then reads every byte back. A later ZB301_Init reports every
 * calibration record invalid and runs on the defaults. */
void Test_EEPROM(void);

#ifdef __cplusplus
}
#endif

#endif
