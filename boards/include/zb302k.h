/* libZB302K: the ZB302K expansion board of the CE controller line: eight
 * analog inputs in two input-type sets, two analog outputs, four digital
 * inputs and four digital outputs. Bound by name; every float is a 32-bit IEEE
 * single-precision value in volts. docs/boards.md describes the exports.
 *
 * Call ZB302K_Init first. The library keeps one process-wide state for the
 * one board; calls from several threads are taken one at a time. */
#ifndef VARN_ZB302K_H
#define VARN_ZB302K_H

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the board ID and the calibration from the board EEPROM, idles the
 * converter lines and sets both analog outputs to 0 V. Result bits: 0x01 an
 * analog input record invalid, 0x02 an analog output record invalid, 0x80 no
 * ZB board answered with its ID; 0 when all is well. */
int ZB302K_Init(void);
/* 0x0101. */
int ZB302K_GetLibVersion(void);
/* Settling delay, 0 to 2000; other values change nothing. Only zero or not
 * zero matters on this board: not zero waits 4000 us on a channel change. */
void ZB302K_SetDelay(int delay);
int ZB302K_GetDelay(void);

/* Calibration fields as the EEPROM holds them, read afresh: record 0 to 7 is
 * input type 0 channel 0 to 7, 8 to 11 input type 1 channel 0 to 3; channel 0
 * or 1 of the outputs. 10.0 for a missing or malformed field (or a record
 * the board does not have). */
float ZB302K_Read_AD_CalibrationGain(int record);
float ZB302K_Read_AD_CalibrationOffset(int record);
float ZB302K_Read_DA_CalibrationGain(int channel);
float ZB302K_Read_DA_CalibrationOffset(int channel);

/* Volts at input channel 0 to 7 with the calibration of the input type read
 * at Init; not clamped. NaN, touching no register, for another channel, and
 * with input type 1 for channels 4 to 7, which have no calibration. */
float ZB302K_AnalogIn(int channel);
/* One conversion of the selected channel, 0 to 4095, after a settling wait of
 * wait microseconds (a negative wait is none). */
int ZB302K_AnalogInHex(int wait);
/* Selects input channel (channel AND 7) for the converter. */
void ZB302K_AnanlogInSetChannel(int channel);
/* The input-type register as it reads now. */
int ZB302K_GetAnanlogInType(void);

/* Sets output channel 0 or 1 to volts. A voltage past the calibrated range
 * gives the nearest end. Nothing is written for another channel, a NaN
 * voltage or a zero output gain (before Init, or a gain field of 0). */
void ZB302K_AnalogOut(int channel, float volts);
/* Does nothing. */
void ZB302K_AnanlogOutSetChannel(int channel);

/* Digital inputs 0 to 3 as bits 0 to 3; a channel outside 0 to 3 reads 0. */
int ZB302K_Read_All_DI(void);
int ZB302K_Read_One_DI(int channel);
/* Digital outputs: the whole word (bits 0 to 3 used), or one channel on (on
 * non-zero) or off; a channel outside 0 to 3 rewrites the outputs unchanged. */
void ZB302K_Write_All_DO(int value);
void ZB302K_Write_One_DO(int channel, int on);
/* The outputs as the library last wrote them (not read from the board). */
int ZB302K_Read_All_DO(void);
int ZB302K_Read_One_DO(int channel);

/* Busy-waits microseconds on the calling thread. */
void usWait(unsigned int microseconds);

#ifdef __cplusplus
}
#endif

#endif
