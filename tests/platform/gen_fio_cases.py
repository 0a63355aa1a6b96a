#!/usr/bin/env python3
"""Writes tests/data/fio_cases.txt: the table of (kinds, values, format)
cases that the format oracle prints with gfortran and the layer must match.

Line: kinds|v1~v2~...|format. kinds has one letter per value: i integer,
r real*4, d real*8, l logical, s text. Format "*" is list-directed.
"""
import math, os, sys

cases = []
def add(kinds, vals, fmt):
    vals = [str(v) for v in vals]
    if len(kinds) == 1 and len(vals) > 1:
        kinds = kinds * len(vals)
    assert len(kinds) == len(vals), (kinds, vals, fmt)
    cases.append(f"{kinds}|{'~'.join(vals)}|{fmt}")

def r(x):  # a double written so that strtod and Fortran read the same value
    return repr(float(x)).replace('inf', 'Infinity')

reals = [0.0, -0.0, 0.125, 0.375, 2.5, 0.5, -0.5, 9.999, 99.995, -1.5, 1e10, 1e-10,
         123456.789, 0.0049, 0.005, -0.004, 1/3, 2/3, math.pi, -math.pi, 1e20, 5e-7,
         999.9999995, 1.0, 0.1, 12.5, -1234.5678, 0.045, 7.0, 1e-3]
ffmts = ["(f5.2)", "(f4.2)", "(f12.6)", "(f8.4)", "(f7.4)", "(f6.2)", "(f6.3)", "(f9.6)",
         "(f20.12)", "(f3.0)", "(f8.0)", "(f4.1)", "(f17.1)", "(f12.3)", "(f16.6)", "(f14.6)",
         "(f0.3)", "(f10.5)", "(f6.1)", "(f18.6)", "(-1p,f10.3)", "(-3p,f10.1)", "(-4p,f9.0)",
         "(2p,f12.4)", "(3p,f6.0)"]
for f in ffmts:
    for x in reals:
        add('d', [r(x)], f)
for x in [0.1, 1/3, 2/3, 3.14159265, 1e-5, 123456.7, -0.3, 16777217.0]:
    for f in ["(f20.15)", "(f12.6)", "(e16.8)", "(g16.9)", "(1p,e16.9)", "(f9.6)"]:
        add('r', [r(x)], f)

evals = [0.0, -0.0, 1.0, -1.0, 0.1, math.pi, -math.e, 1e100, 1e-100, 1e-300, 1e300,
         5e-324, 9.99999999e99, 9.9999999999e-100, 123456789.0, 0.5, 2.5e-5, 6.02214076e23,
         -1.6e-19, 0.99999999999]
efmts = ["(e16.8)", "(e14.6)", "(e12.4)", "(e10.4)", "(e9.4)", "(e16.6)", "(e11.4)", "(e16.9)",
         "(e18.10)", "(e12.6)", "(e15.6)", "(e8.1)", "(1p,e16.8)", "(1p, e14.6)", "(1p,e16.9)",
         "(1p,e18.10)", "(1pe15.6)", "(1p,e12.6)", "(1p,e11.4)", "(2p,e14.6)", "(-1p,e14.6)",
         "(0p,e14.6)", "(d16.8)", "(d20.13)", "(d31.24)", "(1p,d24.16)", "(e16.8e3)",
         "(e12.4e1)", "(1p,e13.5e4)", "(es12.4)", "(es16.8)"]
for f in efmts:
    for x in evals:
        add('d', [r(x)], f)

gvals = [0.0, 1.0, -1.0, 0.1, 0.09999, 0.099999999, 0.99995, 0.999949, 9.9995, 99.96,
         999999.5, 1e6, 1e5, 12345.678, 1e-5, 1e-30, 1e12, math.pi, -123.456, 0.5e-1,
         1e16, 1e17, 123456789012.0, 2.5]
gfmts = ["(g16.9)", "(G20.12)", "(G12.4)", "(G10.4)", "(G14.6)", "(G12.6)", "(g10.3)",
         "(G18.8)", "(g12.5)", "(g13.4)", "(g14.5)", "(g20.6)", "(1pg12.4)", "(1p,g12.5)",
         "(1pg10.3)", "(2G10.3)", "(g14.6e3)"]
for f in gfmts:
    for x in gvals:
        add('d', [r(x)], f)

ivals = [0, 1, -1, 7, 42, -42, 999, -999, 12345, -12345, 100000, 2147483647, -2147483648]
for f in ["(i6)", "(I5)", "(I8)", "(i2.2)", "(I6.6)", "(I4.4)", "(i3)", "(I1)", "(I10)",
          "(I12)", "(i5.0)", "(i0)", "(I2)", "(i8.3)"]:
    for v in ivals:
        add('i', [v], f)
for f in ["(Z8)", "(Z16)", "(Z17)", "(Z18)", "(Z16.16)", "(z4)", "(Z8.8)"]:
    for v in [0, 1, -1, 255, 2147483647, -2147483648, 538976288, 48879]:
        add('i', [v], f)
for x in [1.0, -2.5, 0.1]:
    add('d', [r(x)], "(Z16)")
    add('r', [r(x)], "(Z8)")
for v in ['Infinity', '-Infinity', 'NaN']:
    for f in ["(f8.2)", "(f3.0)", "(f4.1)", "(e12.4)", "(g12.4)", "(1p,e16.8)", "(d9.2)", "(f10.3)"]:
        add('d', [v], f)
        add('r', [v], f)
    add('d', [v], "*")
    add('r', [v], "*")
for v in [0, 42, -1234567]:
    add('i', [v], "(G10.3)")
    add('i', [v], "(G4.2)")
add('l', ['T'], "(G5.2)")
add('s', ['abc'], "(G8.2)")
for f in ["(l1)", "(L8)", "(l3)"]:
    add('l', ['T'], f)
    add('l', ['F'], f)
for f in ["(a)", "(A4)", "(a8)", "(a16)", "(A1)", "(a80)", "(A12)", "(a3)"]:
    for s in ["abc", "TWISS", "a longer text of 25 chars", "X"]:
        add('s', [s], f)

# Repeats, groups, reversion, positioning, literals: the program's own formats.
six = [r(x) for x in [1.0, -2.0, 0.5, 1e-3, 123.456, -9.87654321e-7, 3.0, 4.0]]
add('d', six, "(1p,6e16.8)")
add('d', six[:6], "(6e16.8)")
add('d', six, "(' ',6f12.6)")
add('d', six, "(1X,6E16.8)")
add('d', six, "(t11,'Element transfer matrix:'/(' ',6e16.8))")
add('d', six + six, "(t11,'Orbit:'/(' ',6e16.8))")
add('d', six[:7], "(1p,4e16.9/3e16.9)")
add('d', six, "(1p,3e16.9/5e16.9/5e16.9)")
add('d', six[:4], "(2x,6f16.6)")
add('d', six[:5], "(1p,5e16.9)")
add('d', six[:3], "(2f16.8,1p,e18.6)")
add('d', six[:2], "(2E14.6)")
add('d', six, "(1x, 1p, 8e14.4)")
add('d', six[:4], "(1p, 4e11.4)")
add('d', six[:2], "(48x/32x,1p,e16.9)")
add('d', six[:1], "('Result = ',1P,E16.8)")
add('d', six[:1], "(1p,e16.8,0p,f10.3)")
add('d', six[:4], "(1p,e16.8,0p,f10.3)")
add('d', six[:2], "('Set the initial energy value to: ',1pg12.5)")
add('d', ['0.5'], "('The best orbit found had the sextupoles reduced to', 2p,f7.2,' percent.')")
add('d', ['0.125'], "('Restarting with sextupoles reduced to', 2p,f6.2,' percent.')")
add('d', ['1.5'], "(/' RUDAZO-X11 ',F5.2,' initialized'/)")
add('d', ['0.001'], "('TWISS found transverse coupling for delta(p)/p =',f12.6/ 'chromatic functions may be wrong.'/' ')")
add('d', ['1.25', '-0.75'], "(' '/' Chromaticity: Horizontal = ',f12.6,', vertical = ',f12.6/' ')")
add('d', ['12.5', '1e-3'], "('End tracking mode, time = ',f12.3, ', time for tracking = ',f12.3,' seconds.')")
add('d', six[:5], "(4(' ',f7.2,' = ',1pe14.6:,5x))")
add('d', six, "(t31,7f12.6)")
add('d', six[:3], "(t45,'Contribution of this constraint:',t116,1p,e16.6)")
add('d', six[:3], "(' maximum',t47,1p,2e16.6/' ')")
add('d', six[:4], "(' at symmetry point',t31,1p,3e16.6)")
add('d', six[:5], "(' horizontal ',t26,1p,5e16.6)")
add('d', six[:2], "(' f_csr: ',1pg10.3,' el,ang: ',2g13.4)")
add('d', six, "(t20,8g14.5:)")
add('d', six[:3], "(2(f8.3,:,','))")
add('d', six[:3], "(2(f8.3,','))")
add('d', six[:5], "(f8.3,2(f6.1,(f5.2)))")
add('d', six[:6], "(f8.3,2(f6.1,(f5.2)),'|')")
add('d', six[:4], "(2(f6.2,'x'),(f7.3,'y'))")
add('d', six[:3], "(f10.3,tl4,'<',tr2,'>',t2,'[')")
add('d', six[:1], "(sp,f8.3,ss,f8.3)")
add('d', six[:2], "(sp,f8.3,ss,f8.3)")
add('d', six[:2], "(sp,1p,e14.6,g12.4)")
add('i', [3, 5], "(sp,i5,s,i5)")
add('i', [1, 2, 3], "(I8,',',I8,',',I4)")
add('i', [12, 5], "(i2.2,':',i2.2)")
add('i', [7, 255, 0, 9], "(I8,'(',Z8,')',2I8)")
add('i', [123456], "('D',I6.6)")
add('i', [5], "('(F',I1,'.',I1,')')")
add('i', [5, 3], "('(F',I1,'.',I1,')')")
add('i', [1, 2, 3, 4], "(4I8)")
add('i', [1, 2, 3, 4, 5, 6, 7], "(10X,'Stacked, J =',I2,' :',I6,I11,5(/22X,I2,' :',I6,I11))")
add('i', [100, 7], "('Closed orbit did not converge in ',i5,' iterations.')")
add('i', [3, 4], "(i5,' Warning messages,'/i5,' Error messages.')")
add('i', [1, 0, 1, 1, 0, 1, 2, 3], "(4(' C',6i1,' = '))")
add('i', list(range(1, 14)), "(7X,I7,8(2X,Z8))")
add('i', [-1, 305419896, 15, 16], "(10X,4Z17)")
add('i', [42, 42], "(I6,1X,'Z',Z16.16)")
add('i', [1, 2], "(3X,I2,1X,I2)")
add('', [], "(' ',13('----------'))")
add('', [], "(' ')")
add('', [], "(1X)")
add('', [], "(/A/)")
add('', [], "(//' GX (X11 based) plot package initialization'/)")
add('', [], "('CALL''s cannot be nested more than ',i2,' levels deep --- CALL ignored.')")
add('i', [10], "('CALL''s cannot be nested more than ',i2,' levels deep --- CALL ignored.')")
add('', [], "(\"double \"\"quoted\"\" text\", ' and ''single''')")
add('i', [5], "(3HABC,I3,2H'')")
add('s', ['x'], "(' '/' ',a,'.',t11,'*** Error *** ',a)")
add('s', ['LINE', 'unknown name'], "(' '/' ',a,'.',t11,'*** Error *** ',a)")
add('s', ['abc', 'def'], "(' ',a,t51,a)")
add('s', ['NAME1', 'NAME2', 'NAME3'], "('*',50(' ',a:))")
add('s', ['MYLINE'], "(' '/' Definition: ',a)")
add('s', ['A', 'BB', 'CCC', 'DDDD', 'E'], "(4(' ',a16))")
add('s', ['TWISS', 'MUX', 'BETX'], "(t11,10(a,' '))")
add('s', ['21-DEC-26', '12.00.00'], "(6x,'ZOQ terminated on ',a8,' at ',a8)")
add('s', ['file.txt'], "('Unable to open ',a,' file: ',a)")
add('s', ['ABC'], "(1X/' ZFATAM. !!!!! Going to ZFATAL for ',A)")
add('s', ['QF', 'D1', 'QD'], "(t11,a,t24,a1,t36,a)")
add('s', ['Z:'], "(a,tl1,'x',tr3,'y')")
add('s', ['abcdefghij'], "(tr2,a,t4,'XY',t20)")
add('l', ['T', 'F', 'T'], "(3l2)")
# Mixed item lists.
add('dlii', ['0.001', 'T', '4', '12'], "(' Delta(p)/p: ',f12.6,t31,'symm: ',l1,t51,'super:',i4, t122,'page',i6)")
add('dsdsd', ['-0.5', 'QF', '12.25', 'QD', '13.0'], "('Negative drift length = ',f12.6,' detected.'/ 'preceding element: ',a,' at position ',f18.6/ 'following element: ',a,' at position ',f18.6)")
add('i' + 'd' * 7, ['12'] + six[:7], "(i6, 1p, 7e14.6)")
add('i' + 'd' * 7, ['12'] + six[:7], "(' ',i9,1p,6e14.6,e16.6)")
add('ss' + 'd' * 9, ['QUAD', 'QF.1'] + six + six[:1], "(a4,a16,f12.6,1p,3e16.9/5e16.9)")
add('ssd', ['QX', '%le', '0.2512345678901'], "('@ ',a,' ',a4,' ',g20.12)")
add('ssi', ['NPART', '%d', '1000'], "('@ ',a,' ',a4,' ',i8)")
add('si', ['NAME', '12'], "(A12,'[',I6,']')")
add('is', ['5', 'myfile'], "(i5,' particles written on file: ',a)")
add('dii', ['2.0', '1', '2'], "(1H0,9X,F17.1,3I17)")
add('si' + 'd' * 12, ['QF', '3'] + six + six[:4], "(' end ',1x,a8,i4,8g14.5:/(t20,8g14.5:))")
add('i' + 'd' * 6, ['1'] + six[:6], "(1x,i5,6x,1p,6e16.8)")
add('i' + 'd' * 16, ['3'] + six + six, "(1x,i1,6e16.6/(2x,6e16.6))")

# List-directed output.
for x in [0.0, 1.0, -1.5, 0.1, 1e20, 123456789.0, 1e-5, 1e16, 1e17, 0.09999999999999999, 1e-300, 1e300, 2.5, 1e9, 99999999.5]:
    add('d', [r(x)], "*")
    add('r', [r(x)], "*")
for v in [0, 1, -1, 2147483647, -2147483648]:
    add('i', [v], "*")
add('i', [1, 2, 3], "*")
add('d', six[:3], "*")
add('l', ['T', 'F'], "*")
add('s', ['abc', 'def'], "*")
add('sisli', ['abc', '1', 'x', 'T', '2'], "*")
add('sii', ['GX-X11 error: pixel sizes =', '0', '768'], "*")

out = os.path.join(os.path.dirname(__file__), '..', 'data', 'fio_cases.txt')
with open(out, 'w') as f:
    for c in cases:
        f.write(c + '\n')
print(len(cases), 'cases')

# ---------------------------------------------------------------- read cases
# Line: kind count|format|input. kind: i, r, d, l or s (character*8); the
# input holds records separated by "^" (fixed-length records, blank padded);
# "\t" stands for a tab.
rcases = []
def rd(kind, n, fmt, text):
    rcases.append(f"{kind}{n}|{fmt}|{text}")

ints = ['  123', '-12  ', ' 1 2 ', '', '+7', '12a', '99999999999', '-', '2147483647',
        '-2147483648', '2147483648', '  -0', '\\t12', '1 - 2']
for t in ints:
    rd('i', 1, '(i5)', t)
    rd('i', 1, '(bz,i5)', t)
rd('i', 1, '(i11)', '99999999999')
rd('i', 1, '(i3)', '12345')
rd('i', 2, '(i2,i2)', '1 2 ')
rd('i', 2, '(i5,i5)', '   12')
rd('i', 3, '(i3)', '  1^  2^  3')
rd('i', 3, '(3i3)', '  1  2  3')
rd('i', 3, '(i3/i3)', '  1  9^  2^  3')
rd('i', 4, '(2i3)', '  1  2^  3  4')
rd('i', 2, '(t4,i2,tl4,i2)', '123456')
rd('i', 2, '(3x,i2,1x,i2)', '1234567')
rd('i', 1, "(5x,'ab',i2)", '123456789')
rd('i', 1, '(z8)', '7fffffff')
rd('i', 1, '(z8)', 'FFFFFFFF')
rd('i', 1, '(z4)', ' 1aG')
reals = ['12345', '1.5', '-1.5e2', '1.5d2', '1.5D+2', '15+2', '15-2', '1.5 e 2', ' .5', '1e',
         '-', '.', 'abc', '3.14159265358979', '0.1', '  -0.0', '1.5E-3', '1.5q1', '1.e5',
         '  1 5', '-1 5. 2', '1e-400', '  +.25e+1', '\\t1.5', '1.5e 1', 'Infinity', '-Inf',
         '1.000000059604644775390625001', '16777217', '0.30000000000000004', '9.87654321098765e-301',
         '2.2250738585072011e-308', '4.9406564584124654e-324', '1e39']
for t in reals:
    for k in 'rd':
        rd(k, 1, '(f10.3)', t)
        rd(k, 1, '(bz,f10.3)', t)
        rd(k, 1, '(1p,f10.3)', t)
        rd(k, 1, '(e10.2)', t)
for k in 'rd':
    rd(k, 1, '(f5.2)', '12345')
    rd(k, 1, '(f5.0)', '12345')
    rd(k, 1, '(-2p,f8.2)', '12345')
    rd(k, 1, '(2p,f8.2)', '12345')
    rd(k, 1, '(f40.0)', '1.000000059604644775390625001')
    rd(k, 1, '(d20.13)', '   0.3141592653590D+01')
    rd(k, 1, '(g16.9)', '  1.234567890E+05')
    rd(k, 1, '(g16.9)', '  12')
    rd(k, 2, '(2f6.1)', ' 1.5  2')
    rd(k, 6, '(1p,6e16.8)', '  1.00000000E+00 -2.00000000E+00  5.00000000E-01  1.00000000E-03  1.23456000E+02 -9.87654321E-07')
for t in ['  .true.', 'T', 'f', 'x', '', '.F', 'true', ' t ', '.']:
    rd('l', 1, '(l8)', t)
    rd('l', 1, '(l1)', t)
for f, t in [('(a5)', 'abcdefgh'), ('(a)', 'abcdefgh'), ('(a)', 'ab'), ('(a10)', 'abcdefghij'),
             ('(a8)', 'abc'), ('(a3)', 'abcdef'), ('(t3,a4)', 'abcdefgh'), ('(a80)', 'x'),
             ('(a)', 'a\\tb'), ('(1x,a)', 'ab')]:
    rd('s', 1, f, t)
rd('s', 2, '(2a4)', 'abcdefgh')
rd('s', 2, '(a4,a)', 'abcdefghijklm')
# List-directed reads.
for kind, n, t in [('i', 3, '1 2, 3*4 /'), ('i', 3, '2*5 , , 9'), ('i', 3, '1,2,3'),
                   ('i', 3, '1 2^3'), ('i', 2, '7/ 8'), ('i', 3, ',5,'), ('i', 2, '3*'),
                   ('i', 2, '1 x'), ('i', 2, '  1'), ('i', 3, '1\\t2  ,  3'),
                   ('d', 3, '1.5d3 -2 .5e-1'), ('d', 2, '1 2*'), ('r', 3, '0.1 1e39 -0'),
                   ('d', 2, '1.5,,'), ('d', 1, 'abc'), ('l', 3, 'T .false. t'), ('l', 2, '.TRUE.,F'),
                   ('s', 3, "'ab''c' xy, 'long string here'"), ('s', 2, 'abc def'),
                   ('s', 2, "\"q\"\"d\" , 2*"), ('s', 2, "ab,cd"), ('i', 4, '2*1 2*2'),
                   ('d', 2, '1.0E+00  -2.5'), ('d', 3, '1 2^^3')]:
    rd(kind, n, '*', t)

out = os.path.join(os.path.dirname(__file__), '..', 'data', 'fio_read_cases.txt')
with open(out, 'w') as f:
    for c in rcases:
        f.write(c + '\n')
print(len(rcases), 'read cases')
